// Texture times vertex colour over everything already drawn: no depth test,
// no depth write, both faces.
blend {
    src : src_alpha
    dst : one_minus_src_alpha
}
