// Glows and sprites in the world: texture times vertex colour blended over
// what is drawn, hidden by what stands in front of them (depth tested, not
// written), both faces.
depth {
    func : lequal
    write : false
}
blend {
    src : src_alpha
    dst : one_minus_src_alpha
}
