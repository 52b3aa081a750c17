# Joins the scripts PARTS names (separated by |) into one function, flicDecoderWorker, in OUT: the
# page starts its decoding worker from that function's text.
string(REPLACE "|" ";" parts "${PARTS}")
set(body "")
foreach(part ${parts})
  file(READ ${part} text)
  string(APPEND body "${text}\n")
endforeach()
file(WRITE ${OUT} "// Made by the build from flic-core.js, flic.js and decoder_worker.js.\n"
                  "function flicDecoderWorker() {\n${body}}\n")
