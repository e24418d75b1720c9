# The prompt pipeline and the llama.cpp engine.
add_library(brevio_summarize STATIC ${HERE}/Brevio.cpp ${HERE}/Brevio.h ${HERE}/LlamaEngine.cpp ${HERE}/LlamaEngine.h
  ${HERE}/Utf8Pieces.cpp ${HERE}/Utf8Pieces.h ${HERE}/NoteCache.cpp ${HERE}/NoteCache.h ${HERE}/Sampler.cpp ${HERE}/Sampler.h
  ${HERE}/Devices.cpp ${HERE}/Devices.h ${HERE}/VulkanProbe.cpp ${HERE}/VulkanProbe.h)
target_link_libraries(brevio_summarize PUBLIC brevio_core brevio_model Qt6::Core PRIVATE llama brevio_flags ${CMAKE_DL_LIBS})
# The device list asks the Vulkan loader through this helper, in a process of its own.
add_dependencies(brevio_summarize brevio-vulkan-devices)
