# The built-in shader programs. The HLSL sources are embedded as text (the
# Direct3D 11 back end compiles them at run time) and compiled here to SPIR-V
# 1.3 with glslang, each module checked with spirv-val, and the modules
# embedded for the Vulkan back end. Sets TOVIK_BUILTIN_SHADER_SOURCES to the
# generated source file.

find_program(TOVIK_GLSLANG glslangValidator)
find_program(TOVIK_SPIRV_VAL spirv-val)
if(NOT TOVIK_GLSLANG OR NOT TOVIK_SPIRV_VAL)
  message(FATAL_ERROR "The built-in shaders need glslangValidator and spirv-val on the PATH "
                      "(Debian packages glslang-tools and spirv-tools; scripts/setup-deps.sh installs them).")
endif()

set(_shader_dir "${CMAKE_CURRENT_SOURCE_DIR}/shaders")
set(_shader_gen "${CMAKE_CURRENT_BINARY_DIR}/shaders")
file(MAKE_DIRECTORY "${_shader_gen}")

# The skinned sources: a base source, the skin block and a wrapper.
function(_tovik_join_source name)
  set(inputs ${ARGN})
  list(JOIN inputs "|" joined)
  add_custom_command(
    OUTPUT "${_shader_gen}/${name}.hlsl"
    COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${_shader_gen}/${name}.hlsl" "-DINPUTS=${joined}"
            -P "${_shader_dir}/join_files.cmake"
    DEPENDS ${inputs} "${_shader_dir}/join_files.cmake"
    COMMENT "Joining ${name}.hlsl"
    VERBATIM)
endfunction()
_tovik_join_source(model_skinned "${_shader_dir}/model.hlsl" "${_shader_dir}/skin_block.hlsl"
                   "${_shader_dir}/model_skinned_wrapper.hlsl")
_tovik_join_source(shadow_skinned "${_shader_dir}/shadow.hlsl" "${_shader_dir}/skin_block.hlsl"
                   "${_shader_dir}/shadow_skinned_wrapper.hlsl")

set(_sources_model "${_shader_dir}/model.hlsl")
set(_sources_shadow "${_shader_dir}/shadow.hlsl")
set(_sources_gui "${_shader_dir}/gui.hlsl")
set(_sources_particle "${_shader_dir}/particle.hlsl")
set(_sources_corona "${_shader_dir}/corona.hlsl")
set(_sources_model_skinned "${_shader_gen}/model_skinned.hlsl")
set(_sources_shadow_skinned "${_shader_gen}/shadow_skinned.hlsl")

set(_embed_lines "")
foreach(source model shadow gui particle corona model_skinned shadow_skinned)
  string(APPEND _embed_lines "text|${source}_source|${_sources_${source}}\n")
endforeach()

# source entry stage
set(_modules
  model vertexMain vert
  model pixelMain frag
  model_skinned vertexSkinned vert
  shadow bufferVertex vert
  shadow bufferPixel frag
  shadow passVertex vert
  shadow passGeometry geom
  shadow passPixel frag
  shadow_skinned bufferSkinned vert
  gui vs_main vert
  gui ps_main frag
  particle vs_main vert
  particle vs_clip vert
  particle vs_haze vert
  particle ps_main frag
  particle ps_haze frag
  particle ps_copy frag
  corona vs_main vert
  corona ps_probe frag
  corona ps_reduce frag
  corona ps_element frag)

set(_spirv_files "")
list(LENGTH _modules _count)
math(EXPR _last "${_count} - 1")
foreach(i RANGE 0 ${_last} 3)
  math(EXPR j "${i} + 1")
  math(EXPR k "${i} + 2")
  list(GET _modules ${i} source)
  list(GET _modules ${j} entry)
  list(GET _modules ${k} stage)
  set(spv "${_shader_gen}/${source}_${entry}.spv")
  # Registers map to the one descriptor set of the Vulkan back end:
  # b<n> to binding n, t<n> to 16 + n, s<n> to 32 + n.
  add_custom_command(
    OUTPUT "${spv}"
    # The text as the Direct3D 11 back end compiles it (no Vulkan
    # locations) must parse as well.
    COMMAND "${TOVIK_GLSLANG}" -D -e ${entry} -S ${stage} -V --target-env vulkan1.1 --quiet
            -o "${spv}.plain" "${_sources_${source}}"
    COMMAND "${TOVIK_GLSLANG}" -D -e ${entry} -S ${stage} -V --target-env vulkan1.1
            -DTOVIK_SPIRV --shift-texture-binding 16 --shift-sampler-binding 32
            --quiet -o "${spv}" "${_sources_${source}}"
    COMMAND "${TOVIK_SPIRV_VAL}" --target-env vulkan1.1 "${spv}"
    DEPENDS "${_sources_${source}}"
    COMMENT "Compiling ${source} ${entry} to SPIR-V"
    VERBATIM)
  list(APPEND _spirv_files "${spv}")
  string(APPEND _embed_lines "words|spirv_${source}_${entry}|${spv}\n")
endforeach()

file(GENERATE OUTPUT "${_shader_gen}/embed_list.txt" CONTENT "${_embed_lines}")
set(TOVIK_BUILTIN_SHADER_SOURCES "${_shader_gen}/builtin_shader_data.cpp")
add_custom_command(
  OUTPUT "${TOVIK_BUILTIN_SHADER_SOURCES}"
  COMMAND "${CMAKE_COMMAND}" "-DLIST=${_shader_gen}/embed_list.txt"
          "-DOUTPUT=${TOVIK_BUILTIN_SHADER_SOURCES}" -P "${_shader_dir}/embed_files.cmake"
  DEPENDS ${_spirv_files} "${_sources_model}" "${_sources_shadow}" "${_sources_gui}"
          "${_sources_particle}" "${_sources_corona}" "${_sources_model_skinned}"
          "${_sources_shadow_skinned}" "${_shader_gen}/embed_list.txt"
          "${_shader_dir}/embed_files.cmake"
  COMMENT "Embedding the built-in shader programs"
  VERBATIM)
