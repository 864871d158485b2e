-- Server accounts of the demo users, in the security database of the server (or of the embedded
-- engine) the database is created through. Throwaway demo passwords; db/README.md lists them.
-- Kept apart from the other demo rows because it writes outside the database file.
CREATE OR ALTER USER DEMO_OPERATOR PASSWORD 'demo-operator-1' USING PLUGIN Srp;
CREATE OR ALTER USER DEMO_ANALYST PASSWORD 'demo-analyst-1' USING PLUGIN Srp;
CREATE OR ALTER USER DEMO_CONTROLLER PASSWORD 'demo-controller-1' USING PLUGIN Srp;
CREATE OR ALTER USER DEMO_ADMIN PASSWORD 'demo-admin-1' USING PLUGIN Srp;
