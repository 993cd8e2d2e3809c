#pragma once
// Start-up registrations of the wizard's desktop units, in this order: the
// wizard form (also the command line's wizard), the destination and finish
// pages, the report pages, the format frames and the options pages.

void RegisterWizardPages();
void RegisterWizardUnits();
