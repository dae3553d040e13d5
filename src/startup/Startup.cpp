// Start-up and main window.
