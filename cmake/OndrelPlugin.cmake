set(ONDREL_LV2_URI "https://ondrel.invalid/lv2/ondrel")

juce_add_plugin(Ondrel
  PRODUCT_NAME "Ondrel"
  VERSION ${PROJECT_VERSION}
  COMPANY_NAME "Ondrel"
  COMPANY_EMAIL "mailto:developers@ondrel.invalid"
  COMPANY_WEBSITE "https://ondrel.invalid"
  PLUGIN_MANUFACTURER_CODE Ondr
  PLUGIN_CODE Odl1
  FORMATS VST3 LV2 Standalone
  IS_SYNTH TRUE
  NEEDS_MIDI_INPUT TRUE
  NEEDS_MIDI_OUTPUT FALSE
  IS_MIDI_EFFECT FALSE
  EDITOR_WANTS_KEYBOARD_FOCUS TRUE
  VST3_CATEGORIES Instrument Synth
  LV2URI "${ONDREL_LV2_URI}"
  COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB_RECURSE ONDREL_PLUGIN_SOURCES CONFIGURE_DEPENDS src/gui/*.cpp src/plugin/*.cpp)
target_sources(Ondrel PRIVATE ${ONDREL_PLUGIN_SOURCES})
# Debian's JUCE ignores the LV2URI argument; the wrapper reads this macro instead.
# The Standalone's window is our own (src/plugin/StandaloneApp.cpp): the editor with a keyboard.
target_compile_definitions(Ondrel PUBLIC
  JucePlugin_LV2URI="${ONDREL_LV2_URI}"
  JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
# JUCE is compiled into this shared code archive, which the linker reads before the engine
# library: JUCE classes that only the engine uses (the audio format readers of the wavetable
# loader) would stay undefined. The archive is read once more right after the engine, before
# the system libraries JUCE's codecs need.
get_target_property(ondrel_shared_code_dir Ondrel ARCHIVE_OUTPUT_DIRECTORY)
get_target_property(ondrel_shared_code_name Ondrel OUTPUT_NAME)
set(ondrel_shared_code_archive
  "${ondrel_shared_code_dir}/${CMAKE_STATIC_LIBRARY_PREFIX}${ondrel_shared_code_name}${CMAKE_STATIC_LIBRARY_SUFFIX}")
target_link_libraries(Ondrel
  PRIVATE ondrel_engine "${ondrel_shared_code_archive}" ondrel_gui_resources ondrel_factory_presets juce::juce_audio_utils juce::juce_dsp
  PUBLIC ondrel_juce_settings juce::juce_recommended_config_flags)
