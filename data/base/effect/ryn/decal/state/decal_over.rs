// A decal over the surface it was projected onto: tested against the depth
// the surface wrote (the same geometry, so less-or-equal) and written into
// neither depth nor anything else but colour, blended by the image's alpha;
// both faces, as the pieces are drawn again whatever way they face.
blend {
    src : src_alpha
    dst : one_minus_src_alpha
}
depth {
    func : lequal
    write : false
}
