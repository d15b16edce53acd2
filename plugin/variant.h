// Which of the two modules this build is: chosen by a compile definition of the module target.
#pragma once

#if !defined(TMZ_SOURCE_BUILD)
#error "TMZ_SOURCE_BUILD must be defined (0 for the effect, 1 for the source)"
#endif

namespace tmz {
constexpr bool kEffectBuild = TMZ_SOURCE_BUILD == 0;
}
