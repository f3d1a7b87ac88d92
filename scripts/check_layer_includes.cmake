# cmake -DLAYER=NAME -DFILES="a;b" -DSTAMP=PATH -P check_layer_includes.cmake
# Fails when a file of a layer includes with a path that climbs back up
# ("../"): such an include would reach folders the layer's view leaves out,
# so it is refused like any other include against the layers.
set(bad "")
foreach(file ${FILES})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.[/\\\\]")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    list(APPEND bad "${file}: ${line}")
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "layer ${LAYER}: an include climbs back up with ../ past the layers:\n  ${text}")
endif()
file(TOUCH ${STAMP})
