#pragma once

// What start-up does besides running the event loop: it makes every form once, in one fixed
// order, wires the subsystems together through the card entry registry, and ends the run.
namespace land::app {

// Makes every form of the program, the connection form first: the data module's datasets
// use its connection. No form reads the database before the login.
void createForms();

// Registers every subsystem's entries and wires the settings dialog, the reports' map link
// and the flat guide's extended search.
void wireSubsystems();

// Closing the main window, or the connection form before a login, ends the program.
void connectProgramEnd();

// Ends the run whatever is open: the map link is let go first, so the GIS application ends
// with no warning, and the event loop ends even if a window would rather stay.
void endProgram();

} // namespace land::app
