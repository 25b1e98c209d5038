#pragma once
// On in service mode: "/8047" on the command line or the service code in the about box.
extern bool ServiceMode;
