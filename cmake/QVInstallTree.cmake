# Run by the target qv_install_tree (cmake -DFROM=<dist> -DTO=<build> -P): copies dist/Sys and
# dist/DB into the build folder. file(COPY) keeps each file's time and skips a file already there
# with the same time, so a build run beside tests touches none of the files they watch unless
# the shipped files changed (or one was changed in the build folder, which this puts back).
file(COPY "${FROM}/Sys" "${FROM}/DB" DESTINATION "${TO}")
