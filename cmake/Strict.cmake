# Warnings are errors in our own code, in every build.
function(vrbolan_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
