# The layers of the computing core and, for each, the layers below it that
# its files may include (its own folder always). Read by CMakeLists.txt, which
# gives each layer an include tree of these folders only, and by layers.cmake.
# A layer's list holds the lists of the layers in it, so that a header of a
# lower layer finds what it includes in every tree it is seen from.
set(core_layers store ops hier reduce output interchange symbolic platform)
set(below_store "")
set(below_ops store)
set(below_hier store ops)
set(below_reduce store ops hier)
set(below_output store ops)
set(below_interchange store)
set(below_symbolic store ops)
set(below_platform store ops output)
