# RtfReader and the DOCX XML stripping under libFuzzer.
foreach(_name rtf docx_xml)
  add_executable(fuzz_${_name} ${CMAKE_CURRENT_LIST_DIR}/fuzz_${_name}.cpp)
  target_link_libraries(fuzz_${_name} PRIVATE brevio_documents brevio_web brevio_flags)
  target_compile_options(fuzz_${_name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${_name} PRIVATE -fsanitize=fuzzer)
endforeach()
# Coverage feedback from the readers themselves.
target_compile_options(brevio_documents PRIVATE -fsanitize=fuzzer-no-link)
