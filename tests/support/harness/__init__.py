"""What the X-server, Wayland and screen-reader harnesses share: how a check fails
(failure), an X server of a test's own (xserver), a Weston of a test's own with the game on
it (wayland), the accessibility bus and a program read through it (accessibility), and the
faces' names as the game speaks them (faces)."""
