-- The login's first step, for the login account, whose password every workstation keeps: it
-- learns nothing secret without proof of the user's password. PR_LOGIN_USER finds the rows of
-- a login valid on a date, for a role, or role-less (AROLE_ID NULL) for the installation's
-- administrator; deleted and archived rows log in no more.
--   Without a proof (APROOF NULL) it gives each row's SALT only: what the client needs to derive
--   the proof from the typed password (the stored hash's scheme, rounds and salt, nothing of
--   the hash itself).
--   With a proof, the rows whose stored hash is the proof, with what the client needs to
--   reconnect: the server account and its password, still encrypted under a key of the user's
--   password. A wrong proof finds no row at the cost of the same lookup.
-- It replaces the earlier lookup, which gave the hash itself to anyone calling it.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE PR_LOGIN_USER (ALOGIN VARCHAR(200), AROLE_ID BIGINT, ADATE DATE, APROOF VARCHAR(200))
RETURNS (SALT VARCHAR(200), ID BIGINT, DB_USER VARCHAR(200), DB_PASSWORD VARCHAR(1000), LOGIN VARCHAR(200),
         LOCAL_PREFIX INTEGER, DB_ROLE VARCHAR(200))
AS
DECLARE VARIABLE VHASH VARCHAR(200);
DECLARE VARIABLE VAT INTEGER;
DECLARE VARIABLE VNEXT INTEGER;
BEGIN
  FOR SELECT u.USER_PASSWORD, u.ID, u.DB_USER, u.DB_PASSWORD, u.LOGIN, u.LOCAL_PREFIX,
             IIF(:AROLE_ID IS NULL, NULL, r.DB_ROLE)
        FROM T_USER u LEFT JOIN T_ROLE r ON r.ID = u.ROLE_ID
       WHERE UPPER(u.LOGIN) = UPPER(:ALOGIN) AND u.IDENTIFY <> 3 AND u.STATUS <> 3
         AND (:AROLE_ID IS NULL OR r.ID = :AROLE_ID)
         AND (u.BEGIN_DATE IS NULL OR u.BEGIN_DATE <= :ADATE) AND (u.END_DATE IS NULL OR u.END_DATE >= :ADATE)
         AND u.USER_PASSWORD IS NOT NULL
       ORDER BY u.ID
        INTO :VHASH, :ID, :DB_USER, :DB_PASSWORD, :LOGIN, :LOCAL_PREFIX, :DB_ROLE
  DO
  BEGIN
    -- The salt is everything before the last '$'; the hash part stays on the server.
    VAT = 0;
    VNEXT = POSITION('$' IN VHASH);
    WHILE (VNEXT > 0) DO
    BEGIN
      VAT = VNEXT;
      VNEXT = POSITION('$', VHASH, VAT + 1);
    END
    SALT = IIF(VAT > 1, LEFT(VHASH, VAT - 1), NULL);
    IF (APROOF IS NULL) THEN
    BEGIN
      -- Without a proof nothing but the salt leaves the procedure.
      ID = NULL;
      DB_USER = NULL;
      DB_PASSWORD = NULL;
      LOGIN = NULL;
      LOCAL_PREFIX = NULL;
      DB_ROLE = NULL;
      IF (SALT IS NOT NULL) THEN
        SUSPEND;
    END
    ELSE IF (VHASH = APROOF) THEN
      SUSPEND;
  END
END^

SET TERM ; ^

GRANT SELECT ON T_USER TO PROCEDURE PR_LOGIN_USER;
GRANT SELECT ON T_ROLE TO PROCEDURE PR_LOGIN_USER;
