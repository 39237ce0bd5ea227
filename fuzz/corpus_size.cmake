# Fails when a target's checked-in corpus holds more than LIMIT_KB kilobytes:
# every fuzz run replays it whole, and git keeps each version of it.
#
#   cmake -DCORPUS=<fuzz/corpus> -DLIMIT_KB=<n> -P corpus_size.cmake
file(GLOB targets LIST_DIRECTORIES true ${CORPUS}/*)
set(failed FALSE)
foreach(target ${targets})
  file(GLOB inputs ${target}/*)
  set(bytes 0)
  foreach(input ${inputs})
    file(SIZE ${input} size)
    math(EXPR bytes "${bytes} + ${size}")
  endforeach()
  list(LENGTH inputs count)
  get_filename_component(name ${target} NAME)
  math(EXPR kb "(${bytes} + 1023) / 1024")
  message("${name}: ${count} inputs, ${bytes} bytes (${kb} KB of at most ${LIMIT_KB})")
  if(kb GREATER LIMIT_KB)
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "a corpus is over ${LIMIT_KB} KB: merge it anew from its seeds "
                      "alone (fuzz/merge_corpus), or raise the limit in fuzz/CMakeLists.txt "
                      "with a reason")
endif()
