# cpp-httplib as Debian ships it: a header and a compiled library built with
# TLS, zlib and brotli support. The same defines must reach every user of the
# header, or its classes would not match the compiled library's.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(httplib REQUIRED_VARS CPP_HTTPLIB_FOUND)
if(NOT TARGET httplib::httplib)
    add_library(httplib::httplib INTERFACE IMPORTED)
    target_link_libraries(httplib::httplib INTERFACE PkgConfig::CPP_HTTPLIB)
endif()
