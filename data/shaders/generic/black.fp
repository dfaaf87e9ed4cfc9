!!ARBfp1.0
# Opaque black: for passes whose colour writes are masked anyway.
PARAM black = { 0, 0, 0, 1 };
MOV result.color, black;
END
