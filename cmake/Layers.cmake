# A folder is a layer: each is a static library built from one folder of src/, and it lists exactly the
# layers it may use. A layer's headers are reachable only through an include folder of its own
# (build/layers/<target>/, links to the files in src/), and a layer gets the folders of the layers it
# lists and no others, so an include that crosses into a layer not on its list does not compile.
#
#   layer            folder(s)                       may use
#   core             core/                           nothing of ours
#   platform         platform/                       core
#   models           models/                         core, media_api (records, masks, helpers: no platform)
#   api              api/                            core, models
#   data_providers   data_providers/                 core, platform, models, api, media, sip, sip_api,
#                                                    sip_stack_api (it implements the SIP stack)
#   repositories     repositories/ (but sip_stack.h) core, platform, models, api, data_providers, media,
#                                                    sip_api, sip_stack_api
#   bloc_rules       bloc/bloc.*, bloc/*/*_state.*,  core, models, media_api, sip_api, sip_stack_api (the
#                    bloc/*/*_rules.*,               controllers' base, their states and pure rules:
#                    bloc/voip/call_bar_layout.*     tested as tables without the layers below)
#   bloc             bloc/<feature>/ (the rest)      core, models, api (its exceptions), repositories,
#                                                    media_api, sip_api, sip_stack_api, bloc_rules
#   ui               ui/ (the kit: names no          core, platform (the URL launcher)
#                    controller)
#   views            views/<feature>/                core, models, bloc_rules, bloc, ui, sip_api (never
#                                                    repositories)
#   app              app/ (composition root)         everything
#   sip, media       sip/, media/                    core, media_api, and sip_api for sip
#   media_api        media/media_session.h,          (header-only: the media engine's public types)
#                    media/audio_device_info.h
#   sip_api          sip/sip_types.h,                (header-only: the SIP library's value types, the
#                    sip/sip_settings.h               user agent's settings; nothing of ours)
#   sip_stack_api    repositories/sip_stack.h        sip_api (header-only: the SIP stack interface,
#                                                    beside its user SIPUARepository, implemented by
#                                                    the data providers below it)
#
# A header of one layer that includes a header of another makes its users list that layer too, so
# headers of controllers name repositories only by forward declarations, and headers of repositories
# name data providers and the platform only so.

file(GLOB_RECURSE MERROW_ALL_SOURCES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src
     ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)

# merrow_layer(<target> FILES <regex>... [EXCLUDE <regex>...] [PRIVATE <regex>...] [LAYERS <layer>...]
#              [LIBS <lib>...])
# Files are paths under src/ matching one FILES and no EXCLUDE expression; headers matching a PRIVATE
# expression are seen by the layer's own files only. LAYERS are our own lower
# layers (linked PRIVATE: their headers reach this layer only); LIBS are outside libraries (PUBLIC,
# for the headers that name their types).
function(merrow_layer target)
  cmake_parse_arguments(L "" "" "FILES;EXCLUDE;PRIVATE;LAYERS;LIBS" ${ARGN})
  set(sources)
  foreach(file ${MERROW_ALL_SOURCES})
    set(take FALSE)
    foreach(rx ${L_FILES})
      if(file MATCHES "${rx}")
        set(take TRUE)
      endif()
    endforeach()
    foreach(rx ${L_EXCLUDE})
      if(file MATCHES "${rx}")
        set(take FALSE)
      endif()
    endforeach()
    if(take)
      list(APPEND sources ${file})
    endif()
  endforeach()
  if(NOT sources)
    message(FATAL_ERROR "layer ${target}: no files")
  endif()

  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  set(private_root ${CMAKE_BINARY_DIR}/layers/${target}.private)
  file(REMOVE_RECURSE ${root} ${private_root})
  set(absolute)
  foreach(file ${sources})
    list(APPEND absolute ${CMAKE_SOURCE_DIR}/src/${file})
    if(file MATCHES "\\.h$")
      set(into ${root})
      foreach(rx ${L_PRIVATE})
        if(file MATCHES "${rx}")
          set(into ${private_root})
        endif()
      endforeach()
      get_filename_component(dir ${file} DIRECTORY)
      file(MAKE_DIRECTORY ${into}/${dir})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${file} ${into}/${file} SYMBOLIC)
    endif()
  endforeach()
  # A layer of headers only still needs a language to be a library.
  add_library(${target} STATIC ${absolute})
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(${target} PUBLIC ${root})
  if(L_PRIVATE)
    target_include_directories(${target} PRIVATE ${private_root})
  endif()
  foreach(layer ${L_LAYERS})
    target_link_libraries(${target} PRIVATE ${layer})
    # Headers of this layer name the lower layers' types: users of this layer that include them
    # link those layers themselves (LAYERS lists every lower layer a layer uses).
  endforeach()
  target_link_libraries(${target} PUBLIC ${L_LIBS})
  # What the layer uses, for the probes below.
  set_target_properties(${target} PROPERTIES MERROW_LAYERS "${L_LAYERS}" MERROW_LIBS "${L_LIBS}")
endfunction()

# merrow_layer_probe(<test name> LAYER <target> SOURCE <file> [FLAGS <flag>...] [EXPECT <regex>])
# A test that compiles <file> as if it were a source of layer <target> (the same include folders and
# definitions) and passes when the compiler's output matches <regex>: the proof that an include the
# layer may not use does not compile. Without EXPECT it passes when the file compiles.
function(merrow_layer_probe name)
  cmake_parse_arguments(P "" "LAYER;SOURCE;EXPECT" "FLAGS" ${ARGN})
  set(probe ${P_LAYER}_probe_${name})
  string(MAKE_C_IDENTIFIER ${probe} probe)
  add_library(${probe} INTERFACE)
  get_target_property(layers ${P_LAYER} MERROW_LAYERS)
  get_target_property(libs ${P_LAYER} MERROW_LIBS)
  target_link_libraries(${probe} INTERFACE ${P_LAYER} ${layers} ${libs})
  set(includes "$<TARGET_PROPERTY:${probe},INTERFACE_INCLUDE_DIRECTORIES>")
  set(definitions "$<TARGET_PROPERTY:${probe},INTERFACE_COMPILE_DEFINITIONS>")
  set(arguments ${CMAKE_CURRENT_BINARY_DIR}/${probe}.args)
  file(GENERATE OUTPUT ${arguments}
       CONTENT "$<$<BOOL:${includes}>:-I$<JOIN:${includes},\n-I>>\n$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},\n-D>>\n")
  add_test(NAME ${name}
           COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fPIC -fsyntax-only -DQT_NO_EMIT -DQT_NO_KEYWORDS_FOR_EMIT
                   ${P_FLAGS} @${arguments} ${P_SOURCE})
  set_tests_properties(${name} PROPERTIES LABELS layers)
  if(P_EXPECT)
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${P_EXPECT}")
  endif()
endfunction()
