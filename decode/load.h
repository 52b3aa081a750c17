// Loading one page of a file onto its decoding state.
#pragma once

#include "container/layouts.h"
#include "host/records.h"
#include "host/result.h"

// What fltLoad does once its request is checked (a file name, a holder with the decoding state
// fltInfo attached, a bitmap and a row callback): the state is brought to the requested page and
// the page's rows go to the host's callback.
Result LoadPage(LoadRequest* request);

// The delay fltLoad gives each page, in milliseconds, by the delay rule
// (container/frame_delay.h: HostDelayMilliseconds). RESULT_BAD_FORMAT for a type that is
// neither FLC nor FLI.
Result HostDelay(const FlicHeader& header, uint32_t* delay);
