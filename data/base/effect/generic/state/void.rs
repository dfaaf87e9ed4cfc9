// Draws nothing visible: every colour channel masked off, depth untouched.
color {
    write : false false false false
}
