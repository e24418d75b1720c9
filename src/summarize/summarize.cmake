# The prompt pipeline and the llama.cpp engine.
add_library(brevio_summarize STATIC ${HERE}/Brevio.cpp ${HERE}/Brevio.h ${HERE}/LlamaEngine.cpp ${HERE}/LlamaEngine.h)
target_link_libraries(brevio_summarize PUBLIC brevio_core brevio_model Qt6::Core PRIVATE llama brevio_flags)
