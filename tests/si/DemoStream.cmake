# si_demo_stream(<output.ts> <programmes>)
# Builds a short transport stream with ffmpeg's muxer: <programmes> services numbered from
# 0x0102, each with MPEG-2 video and MPEG audio, provider "Korvalen", transport stream id
# 0x0A0B, original network id 0x0C0D, PMT PIDs from 0x0200 and stream PIDs from 0x0300.
find_program(LUMIVOX_FFMPEG ffmpeg REQUIRED)
function(si_demo_stream output programmes)
  set(args -hide_banner -loglevel error -y
      -f lavfi -i testsrc=size=64x48:rate=10:duration=0.4
      -f lavfi -i sine=frequency=440:duration=0.4)
  set(programme_args)
  math(EXPR last "${programmes} - 1")
  foreach(i RANGE ${last})
    math(EXPR number "0x0102 + ${i}")
    math(EXPR video "2 * ${i}")
    math(EXPR audio "2 * ${i} + 1")
    list(APPEND args -map 0:v -map 1:a)
    list(APPEND programme_args
         -program program_num=${number}:title=Service${i}:st=${video}:st=${audio}
         -metadata:p:${i} service_provider=Korvalen)
  endforeach()
  add_custom_command(OUTPUT ${output}
    COMMAND ${LUMIVOX_FFMPEG} ${args} -c:v mpeg2video -c:a mp2 -b:a 64k ${programme_args}
            -mpegts_transport_stream_id 0x0A0B -mpegts_original_network_id 0x0C0D
            -mpegts_pmt_start_pid 0x0200 -mpegts_start_pid 0x0300 -f mpegts ${output}
    COMMENT "ffmpeg: transport stream with ${programmes} programmes for the SI tests"
    VERBATIM)
endfunction()
