# build/large_document: a large grey document through the filter module and
# the host core, held in a file image; run by bench/large_document.sh.
add_executable(large_document ${CMAKE_CURRENT_LIST_DIR}/large_document.cpp)
target_include_directories(large_document PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(large_document PRIVATE host_core)
add_dependencies(large_document dog)
