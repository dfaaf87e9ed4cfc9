!!ARBfp1.0
# The interpolated vertex colour.
MOV result.color, fragment.color;
END
