# 128-bit WebAssembly SIMD, which every current browser runs: the canvas's blending is written in the
# compilers' generic vector type and becomes SIMD code here as it does natively. The results are the
# same integers, so the frames stay byte for byte the desktop's.
add_compile_options(-msimd128)
