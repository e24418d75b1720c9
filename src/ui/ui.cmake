# The popover's views: a static QML module (Brevio.UI) with the C++ that serves
# them: singletons for the state objects, icons, colours and fonts by role, and
# the Markdown renderer of the output panel.
qt_add_qml_module(brevio_ui
  URI Brevio.UI
  VERSION 1.0
  STATIC
  RESOURCE_PREFIX /
  OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/Brevio/UI
  # QML files relative to this folder: their paths become the resource paths.
  QML_FILES
    ContentView.qml
    ModelSetupView.qml
    MainView.qml
    ClipboardTab.qml
    DocumentTab.qml
    WebTab.qml
    CaptureTab.qml
    OutputPanel.qml
    SegmentedPicker.qml
    FocusRing.qml
    ActionButton.qml
    SegmentBackground.qml
    SegmentContent.qml
    Divider.qml
    HotkeyOffer.qml
  SOURCES
    ${HERE}/Markdown.cpp ${HERE}/MarkdownInline.cpp ${HERE}/Markdown.h
    ${HERE}/Icons.cpp ${HERE}/Icons.h
    ${HERE}/Theme.cpp ${HERE}/Theme.h
    ${HERE}/Views.cpp ${HERE}/Views.h
    ${HERE}/StateTypes.h
    ${HERE}/Popover.cpp ${HERE}/Popover.h
)
target_include_directories(brevio_ui PUBLIC ${HERE}/..)
target_link_libraries(brevio_ui
  PUBLIC brevio_state brevio_model Qt6::Quick Qt6::QuickControls2 Qt6::Qml Qt6::Gui
  PRIVATE brevio_ocr brevio_flags)
# The plugin object comes with the library, so linking brevio_ui is all a
# program needs; Popover.cpp imports the plugin.
target_link_libraries(brevio_ui INTERFACE brevio_uiplugin)

# Meta-type data of the state objects' headers (moc --output-json), so QML's
# type registration and compiler know their properties and enumerations. Made
# here, in the module's own folder, from the headers alone.
set(_foreign_dir ${CMAKE_CURRENT_BINARY_DIR}/foreign_metatypes)
set(_foreign_jsons)
foreach(_header state/AppState.h model/ModelManager.h summarize/Brevio.h sources/ScreenGrab.h)
  get_filename_component(_name ${_header} NAME_WE)
  set(_json ${_foreign_dir}/moc_${_name}.cpp.json)
  add_custom_command(OUTPUT ${_json}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_foreign_dir}
    COMMAND Qt6::moc --output-json -DQT_NO_KEYWORDS -I${PROJECT_SOURCE_DIR}/src
      -o ${_foreign_dir}/moc_${_name}.cpp ${PROJECT_SOURCE_DIR}/src/${_header}
    DEPENDS ${PROJECT_SOURCE_DIR}/src/${_header}
    VERBATIM)
  list(APPEND _foreign_jsons ${_json})
endforeach()
set(_foreign_metatypes ${_foreign_dir}/brevio_state_foreign_metatypes.json)
add_custom_command(OUTPUT ${_foreign_metatypes}
  COMMAND Qt6::moc --collect-json -o ${_foreign_metatypes} ${_foreign_jsons}
  DEPENDS ${_foreign_jsons}
  VERBATIM)
target_sources(brevio_ui PRIVATE ${_foreign_metatypes})

# `make screenshots`: every view state rendered offscreen to PNG files.
add_executable(brevio-ui-screenshots EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/ui/Screenshots.cpp
  ${PROJECT_SOURCE_DIR}/tests/ui/ViewHarness.cpp ${PROJECT_SOURCE_DIR}/tests/ui/ViewHarness.h)
target_link_libraries(brevio-ui-screenshots PRIVATE brevio_popover Qt6::Test brevio_flags)
# The views are hosted as the view tests host them, with the same test objects.
target_include_directories(brevio-ui-screenshots PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
add_custom_target(screenshots
  COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with-desktop --no-xvfb --
    $<TARGET_FILE:brevio-ui-screenshots> ${CMAKE_BINARY_DIR}/screenshots
  COMMAND ${CMAKE_COMMAND} -E env QT_SCALE_FACTOR=2 ${PROJECT_SOURCE_DIR}/tests/support/with-desktop --no-xvfb --
    $<TARGET_FILE:brevio-ui-screenshots> ${CMAKE_BINARY_DIR}/screenshots/hidpi
  DEPENDS brevio-ui-screenshots
  COMMENT "Rendering the popover's views in both themes, at 1x and 2x, to ${CMAKE_BINARY_DIR}/screenshots"
  VERBATIM)
