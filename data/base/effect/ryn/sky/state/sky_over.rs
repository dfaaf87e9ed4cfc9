// A layer of the sky over the layers drawn before it: blended by its
// alpha, tested against the depth but never writing it, both faces. The
// main view draws the sky at the far end of the depth range after the
// map's opaque surfaces, so the test keeps the sky behind them.
blend {
    src : src_alpha
    dst : one_minus_src_alpha
}
depth {
    func : lequal
    write : false
}
