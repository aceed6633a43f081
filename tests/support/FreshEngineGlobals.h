#pragma once

// Puts the process-wide engine values (host rate, tempo, position, the LFO tempo) back to
// what a fresh process has, so a render does not depend on which tests ran before it in the
// same process.
void resetEngineGlobals();
