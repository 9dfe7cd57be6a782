#pragma once

namespace nimbra::pdf {

// Keeps freed memory for reuse instead of returning it to the system at once. Writing a PDF
// allocates and frees buffers of an image's size for every stream; handing each back to the
// system means faulting every page of the next one in again, which costs more than the work
// itself for data passed through. Peak memory is unchanged. Programs call this once at start.
void KeepFreedMemoryForReuse();

} // namespace nimbra::pdf
