// Texture over what is already drawn, blended by its alpha, where nothing
// drawn stands in front of it: tested against the depth (less-or-equal)
// and never writing it; both faces. A decal lies on the surface it was
// projected onto (the same geometry, so equal depth passes); the main
// view's sky lies at the far end of the depth range behind the map.
blend {
    src : src_alpha
    dst : one_minus_src_alpha
}
depth {
    func : lequal
    write : false
}
