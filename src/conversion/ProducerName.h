#pragma once

namespace nimbra {

// The producer entry of every document Nimbra writes, desktop program and command line alike.
inline constexpr char kProducerName[] = "Corvane  Nimbra";

} // namespace nimbra
