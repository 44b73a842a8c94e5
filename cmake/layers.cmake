# The layers of the computing core, checked on every build: a file may
# include the headers of its own layer and of the layers below it only.
#   store/   the model and the files: nothing above it
#   ops/     the operations: store/
#   hier/    hierarchy: store/, ops/
#   reduce/  reduction: store/, ops/, hier/
#   output/  listings and export: store/, ops/
#   interchange/  the other tools' formats: store/
#   symbolic/ Supcon on decision diagrams: store/, ops/
# The shell's headers and curses are refused to all of them by
# store/core_layer.h. Run as: cmake -DSOURCE_DIR=<tree> -P layers.cmake
set(refused_store ops hier reduce output interchange symbolic)
set(refused_ops hier reduce output interchange symbolic)
set(refused_hier reduce output interchange symbolic)
set(refused_reduce output interchange symbolic)
set(refused_output hier reduce interchange symbolic)
set(refused_interchange ops hier reduce output symbolic)
set(refused_symbolic hier reduce output interchange)

set(violations "")
foreach(layer store ops hier reduce output interchange symbolic)
  file(GLOB files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(path ${files})
    file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      foreach(above ${refused_${layer}})
        if(line MATCHES "\"${above}/")
          file(RELATIVE_PATH shown ${SOURCE_DIR} ${path})
          string(STRIP "${line}" line)
          list(APPEND violations "${shown}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "A layer includes a layer above it:\n  ${text}")
endif()
