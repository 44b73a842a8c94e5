# The layers of the computing core, checked on every build: a file may
# include the headers of its own layer and of the layers below it only.
#   store/   the model and the files: nothing above it
#   ops/     the operations: store/
#   hier/    hierarchy: store/, ops/
#   reduce/  reduction: store/, ops/, hier/
#   output/  listings and export: store/, ops/
#   interchange/  the other tools' formats: store/
#   symbolic/ Supcon on decision diagrams: store/, ops/
#   platform/ outside programs and pictures: store/, ops/, output/
# The compiler enforces the same order (each layer compiles against an
# include tree of the folders it may use, see CMakeLists.txt); this check
# reads the include lines first so that a wrong one is named plainly. The
# shell's headers and curses are refused to all of them by
# store/core_layer.h. Run as: cmake -DSOURCE_DIR=<tree> -P layers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/layer_rules.cmake)

set(violations "")
foreach(layer ${core_layers})
  set(refused ${core_layers})
  list(REMOVE_ITEM refused ${layer} ${below_${layer}})
  file(GLOB files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(path ${files})
    file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      foreach(above ${refused})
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
