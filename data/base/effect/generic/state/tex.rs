// Opaque surfaces: depth tested and written, both faces drawn.
depth {
    func : lequal
    write : true
}
