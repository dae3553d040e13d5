// Groups and users.
