// Finishing a trap that a killed run left half done, from its note (QUILLFEN.TRP), before any bag
// is touched.
#pragma once

// Takes the trapped bag out of circulation if its copy reached LOOPING and it is still there, and
// posts its report unless that run's posting reached MESSAGE.CTL. A trap whose copy never reached
// LOOPING left the bag in circulation: the walks trap it again.
void finishInterruptedTrap();
