/*
 * Ignores the requested time; the caller gets no sample and no error.
 */
#include "template/facade/nimbo_video_output.h"

void NimboVideoOutput::readSampleAtTime(CMTime /*time*/) {}
