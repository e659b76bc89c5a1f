# Embeds the seven noise recordings (resources/noise/*.wav) into vq_engine: noise_recordings.cpp
# includes them with the assembler's .incbin, so the object must be rebuilt when a file changes.
get_filename_component(vq_noise_recording_dir ${CMAKE_CURRENT_LIST_DIR}/../../resources/noise ABSOLUTE)
set(vq_noise_recording_files)
foreach(name white pink magenta silver black yellow ultraviolet)
  list(APPEND vq_noise_recording_files ${vq_noise_recording_dir}/${name}.wav)
endforeach()
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/noise_recordings.cpp PROPERTIES
  COMPILE_DEFINITIONS "VQ_NOISE_RECORDING_DIR=\"${vq_noise_recording_dir}\""
  OBJECT_DEPENDS "${vq_noise_recording_files}")
