#pragma once
// Tesseract's start for its LSTM engine alone, without the legacy engine's
// table of universal character ambiguities.
//
// TessBaseAPI::Init builds that table (UnicharAmbigs::LoadUniversal: a few
// thousand pairs, each inserted into a sorted linked list) whatever the engine
// mode, although only the legacy engine's classifier and dictionary consult it.
// On an English paragraph it is nine tenths of Init and a sixth (a third on a
// busy machine: it chases list pointers) of the whole recognition. This
// program defines LoadUniversal itself, and the library's call, made through
// its PLT, binds to that definition: inside init_lstm_only the table stays
// empty; any other Init (the OSD's legacy engine) builds it with the library's
// own function. The reading is the same either way: the LSTM engine reads with
// its own character set and dictionaries and never consults the table.

#include <tesseract/baseapi.h>

namespace velmora::native::linux_platform {

// api.Init(data_folder, languages, OEM_LSTM_ONLY) without the table; its
// result is Init's.
int init_lstm_only(tesseract::TessBaseAPI& api, const char* data_folder, const char* languages);

// Whether libtesseract's calls of LoadUniversal reach this program's
// definition. False when a libtesseract binds that call inside itself; then
// init_lstm_only is a plain Init that builds the table.
bool lstm_init_skips_ambiguities();

}  // namespace velmora::native::linux_platform
