// The depth of the pieces under a projected texture: depth tested and
// written, every colour channel masked off.
color {
    write : false false false false
}
depth {
    func : lequal
    write : true
}
