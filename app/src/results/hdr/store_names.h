#pragma once
// The HDR store and its records, named here as the HDR commands use them: they
// belong to capture, whose sessions end them.

#include "capture/hdr/hdr_store.h"

namespace velmora::results::hdr {

using capture::hdr::Artifact;
using capture::hdr::CancelledRequest;
using capture::hdr::HdrFormat;
using capture::hdr::HdrStore;
using capture::hdr::Job;
using capture::hdr::OperationLock;
using capture::hdr::OwnedFolder;
using capture::hdr::StoreState;
using capture::hdr::accepts_extension;
using capture::hdr::failed;
using capture::hdr::format_word;
using capture::hdr::image_file_name;

}  // namespace velmora::results::hdr
