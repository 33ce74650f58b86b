# tamboril_add_core(NAME DEFINITIONS): the Qt-free core library compiled from
# the subsystem folders. DEFINITIONS selects a configuration at build time.
set(TAMBORIL_CORE_DIRS core text numeric model identification stats charts commands)
# Debian's libeigen3-dev (eigenvalues of general real matrices).
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
# Debian's libnetcdf-dev: CF netCDF files in and out.
find_path(NETCDF_INCLUDE_DIR netcdf.h REQUIRED)
find_library(NETCDF_LIBRARY netcdf REQUIRED)
function(tamboril_add_core name definitions)
  set(sources "")
  foreach(dir ${TAMBORIL_CORE_DIRS})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_include_directories(${name} PRIVATE ${NETCDF_INCLUDE_DIR})
  target_link_libraries(${name} PUBLIC ${NETCDF_LIBRARY} PRIVATE Eigen3::Eigen)
  target_compile_definitions(${name} PUBLIC TAMBORIL_VERSION="${PROJECT_VERSION}")
  if(definitions)
    target_compile_definitions(${name} PUBLIC ${definitions})
  endif()
endfunction()

# Run from the build tree, the Niño 3.4 predictor finds its data in the
# source tree's examples (installed, in share/tamboril/examples/nino34).
set_property(SOURCE ${PROJECT_SOURCE_DIR}/commands/nino34_predictor.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS TAMBORIL_SOURCE_NINO34_DIR="${PROJECT_SOURCE_DIR}/examples/nino34")
