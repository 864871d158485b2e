-- One statement, installed as it stands by the database's owner when the database is made or upgraded.
-- The form-2 report: one row per holder of the form's kinds of right under the boundary plot,
-- with its five areas in hectares, the plot's number, the leases of the plot and the title
-- documents of the holder's right, by rural settlement and kind of right; LAND_ID names the
-- plot, so the sheet's totals can take the holders' part of its arable land rather than the
-- whole plot for each.
CREATE PROCEDURE PR_REPORT2 (
  PDATE DATE,
  PPERSON_ID NUMERIC(15,0),
  PENTERPRISE_ID NUMERIC(15,0),
  P INTEGER,
  PRIGHT_TYPE_ID NUMERIC(15,0),
  PCHARGE_TYPE_ID NUMERIC(15,0),
  PPERIOD INTEGER,
  PAREA NUMERIC(15,3),
  PPERMITTED_USE_TYPE_ID NUMERIC(15,0),
  PLAND_CATEGORY_ID NUMERIC(15,0),
  PLAND_GROUP_ID NUMERIC(15,0),
  PLAND_TYPE_ID NUMERIC(15,0),
  PNOT_REGISTRATION_TYPE INTEGER,
  PREGISTRATION_TYPE_ID NUMERIC(15,0),
  POBJECT_ID NUMERIC(15,0),
  PLAND_ID NUMERIC(15,0),
  PUNIT_TYPE_ID NUMERIC(15,0),
  PAREA_COND VARCHAR(2),
  PIS_INVESTMENT INTEGER,
  PTRANSLATE_CATEGORY INTEGER,
  PSETTLE_ID NUMERIC(15,0),
  PIS_PERSON INTEGER,
  PIS_ENTERPRISE INTEGER)
RETURNS (
  SETTLE_NAME VARCHAR(200),
  KOLKHOZ_NAME VARCHAR(200),
  RIGHT_NAME VARCHAR(200),
  OWNER_NAME VARCHAR(620),
  RIGHT_OWNER_ID NUMERIC(15,0),
  LAND_ID NUMERIC(15,0),
  KOLKHOZ_ID NUMERIC(15,0),
  AREA_CATEGORY NUMERIC(18,5),
  AREA_GROUP NUMERIC(18,5),
  AREA_TYPE NUMERIC(18,5),
  AREA_REGISTRATION1 NUMERIC(18,5),
  AREA_REGISTRATION2 NUMERIC(18,5),
  CAD_NUM VARCHAR(2000),
  LEASE_DATE VARCHAR(10000),
  LEASE_TERM VARCHAR(10000),
  LEASE_OWNER VARCHAR(10000),
  DOC_RIGHT VARCHAR(20000),
  FGUID VARCHAR(255))
AS
  DECLARE VARIABLE vOwnerArea NUMERIC(18,3);
  DECLARE VARIABLE vOwnerUnit NUMERIC(15,0);
  DECLARE VARIABLE vShareNum INTEGER;
  DECLARE VARIABLE vShareDen INTEGER;
  DECLARE VARIABLE vLandId NUMERIC(15,0);
  DECLARE VARIABLE vLandArea NUMERIC(18,3);
  DECLARE VARIABLE vLandUnit NUMERIC(15,0);
  DECLARE VARIABLE vRightId NUMERIC(15,0);
  DECLARE VARIABLE vCadNum VARCHAR(25);
  DECLARE VARIABLE vGuid VARCHAR(40);
  DECLARE VARIABLE vPlotHa NUMERIC(18,5);
  DECLARE VARIABLE vHolderHa NUMERIC(18,5);
  DECLARE VARIABLE vName VARCHAR(30000);
  DECLARE VARIABLE vNum VARCHAR(50);
  DECLARE VARIABLE vDocDate DATE;
  DECLARE VARIABLE vTermBegin DATE;
  DECLARE VARIABLE vTermEnd DATE;
  DECLARE VARIABLE vPeriod INTEGER;
  DECLARE VARIABLE vUnitName VARCHAR(200);

  -- An accumulated text stops before its width with a visible cut instead of failing the
  -- report; once cut it stays as it is.
  DECLARE FUNCTION APPENDED (ACC VARCHAR(20000), PART VARCHAR(1000), WIDTH INTEGER) RETURNS VARCHAR(20000)
  AS
    DECLARE VARIABLE NEXT_TEXT VARCHAR(21001);
  BEGIN
    IF (PART IS NULL) THEN RETURN ACC;
    NEXT_TEXT = TRIM(COALESCE(ACC, '') || ' ' || PART);
    IF (CHAR_LENGTH(NEXT_TEXT) <= WIDTH) THEN RETURN NEXT_TEXT;
    RETURN LEFT(NEXT_TEXT, WIDTH - 1) || '…';
  END
BEGIN
  LAND_ID = NULL;
  FOR SELECT s.NAME, k.NAME, rt.NAME,
             IIF(pe.ID IS NOT NULL,
                 COALESCE(pe.FAMILY, '') || ' ' || COALESCE(pe.NAME, '') || ' ' || COALESCE(pe.LAST_NAME, ''),
                 en.FULL_NAME),
             ro.ID, l.KOLKHOZ_ID,
             ro.AREA, ro.UNIT_TYPE_ID, ro.SHARE_NUMERATOR, ro.SHARE_DENOMINATOR,
             l.ID, l.AREA, l.UNIT_TYPE_ID, r.ID, l.CAD_NUM, l.GUID
        FROM PR_REC_LAND(:PLAND_ID) l
        JOIN T_LAND_RIGHT lr ON lr.LAND_ID = l.ID
        JOIN T_RIGHT r ON r.ID = lr.RIGHT_ID
        JOIN T_RIGHT_TYPE rt ON rt.ID = r.RIGHT_TYPE_ID
        JOIN T_RIGHT_OWNER ro ON ro.LAND_RIGHT_ID = lr.ID
        LEFT JOIN T_PERSON pe ON ro.OWNER_TYPE = 'Физическое лицо' AND pe.ID = ro.PERSON_ID
        LEFT JOIN T_ENTERPRISE en ON ro.OWNER_TYPE = 'Юридическое лицо' AND en.ID = ro.ENTERPRISE_ID
        LEFT JOIN T_KOLKHOZ k ON k.ID = l.KOLKHOZ_ID
        LEFT JOIN T_SETTLE s ON s.ID = k.SETTLE_ID
        WHERE
          -- the holder: which one and which kinds
          ((pe.ID IS NOT NULL
                AND (pe.BEGIN_DATE IS NULL OR pe.BEGIN_DATE <= :PDATE) AND (pe.END_DATE IS NULL OR pe.END_DATE >= :PDATE)
                AND pe.IDENTIFY <> 3
                AND (:P = 0 OR (:P = 1 AND pe.ID = :PPERSON_ID))
                AND (:PIS_PERSON = 1 OR (:PIS_PERSON = 0 AND :PIS_ENTERPRISE = 0)))
               OR (en.ID IS NOT NULL
                AND (en.BEGIN_DATE IS NULL OR en.BEGIN_DATE <= :PDATE) AND (en.END_DATE IS NULL OR en.END_DATE >= :PDATE)
                AND en.IDENTIFY <> 3
                AND (:P = 0 OR (:P = 2 AND en.ID = :PENTERPRISE_ID))
                AND (:PIS_ENTERPRISE = 1 OR (:PIS_PERSON = 0 AND :PIS_ENTERPRISE = 0))))
          -- the kinds of right of the form
          AND r.RIGHT_TYPE_ID IN (3, 4, 12, 13, 14, 43, 44, 45, 48, 55)
          -- the plot, the link, the right and the holder row valid on the date and live
          AND (l.BEGIN_DATE IS NULL OR l.BEGIN_DATE <= :PDATE) AND (l.END_DATE IS NULL OR l.END_DATE >= :PDATE)
          AND (lr.BEGIN_DATE IS NULL OR lr.BEGIN_DATE <= :PDATE) AND (lr.END_DATE IS NULL OR lr.END_DATE >= :PDATE)
          AND (r.BEGIN_DATE IS NULL OR r.BEGIN_DATE <= :PDATE) AND (r.END_DATE IS NULL OR r.END_DATE >= :PDATE)
          AND (ro.BEGIN_DATE IS NULL OR ro.BEGIN_DATE <= :PDATE) AND (ro.END_DATE IS NULL OR ro.END_DATE >= :PDATE)
          AND lr.IDENTIFY <> 3 AND r.IDENTIFY <> 3 AND ro.IDENTIFY <> 3
          AND (:PSETTLE_ID = 0 OR s.ID = :PSETTLE_ID)
          -- filters on the plot
          AND (:PRIGHT_TYPE_ID = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_RIGHT lr2 JOIN T_RIGHT r2 ON r2.ID = lr2.RIGHT_ID
                 WHERE lr2.LAND_ID = l.ID AND r2.RIGHT_TYPE_ID = :PRIGHT_TYPE_ID
                   AND (lr2.BEGIN_DATE IS NULL OR lr2.BEGIN_DATE <= :PDATE) AND (lr2.END_DATE IS NULL OR lr2.END_DATE >= :PDATE)
                   AND (r2.BEGIN_DATE IS NULL OR r2.BEGIN_DATE <= :PDATE) AND (r2.END_DATE IS NULL OR r2.END_DATE >= :PDATE)
                   AND lr2.IDENTIFY <> 3 AND r2.IDENTIFY <> 3))
          -- the term is the right's own (its term dates), not the dates of the row's version
          AND (:PCHARGE_TYPE_ID = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_RIGHT lr2 JOIN T_RIGHT r2 ON r2.ID = lr2.RIGHT_ID
                 WHERE lr2.LAND_ID = l.ID AND r2.CHARGE_TYPE_ID = :PCHARGE_TYPE_ID
                   AND (lr2.BEGIN_DATE IS NULL OR lr2.BEGIN_DATE <= :PDATE) AND (lr2.END_DATE IS NULL OR lr2.END_DATE >= :PDATE)
                   AND (r2.BEGIN_DATE IS NULL OR r2.BEGIN_DATE <= :PDATE) AND (r2.END_DATE IS NULL OR r2.END_DATE >= :PDATE)
                   AND lr2.IDENTIFY <> 3 AND r2.IDENTIFY <> 3
                   AND (:PPERIOD = 0
                        OR :PPERIOD = ROUND(r2.PERIOD * (SELECT KOEF FROM PR_UNIT_KOEF(r2.UNIT_TYPE_ID, :PUNIT_TYPE_ID)), 6)
                        OR :PPERIOD = ROUND((r2.RIGHT_END_DATE - r2.RIGHT_BEGIN_DATE)
                                            * (SELECT KOEF FROM PR_UNIT_KOEF(117, :PUNIT_TYPE_ID)), 6))))
          -- the plot's hectares at the report's five decimals, so an inexact factor tips no comparison
          AND (:PAREA = 0 OR 1 = (
                SELECT CASE :PAREA_COND
                         WHEN '>' THEN IIF(CAST(l.AREA * u.KOEF AS NUMERIC(18,5)) > :PAREA, 1, 0)
                         WHEN '<' THEN IIF(CAST(l.AREA * u.KOEF AS NUMERIC(18,5)) < :PAREA, 1, 0)
                         WHEN '=' THEN IIF(CAST(l.AREA * u.KOEF AS NUMERIC(18,5)) = :PAREA, 1, 0)
                         WHEN '>=' THEN IIF(CAST(l.AREA * u.KOEF AS NUMERIC(18,5)) >= :PAREA, 1, 0)
                         WHEN '<=' THEN IIF(CAST(l.AREA * u.KOEF AS NUMERIC(18,5)) <= :PAREA, 1, 0)
                         ELSE 0 END
                  FROM RDB$DATABASE LEFT JOIN PR_UNIT_KOEF(l.UNIT_TYPE_ID, 21) u ON 1 = 1))
          AND (:PPERMITTED_USE_TYPE_ID = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_USE x
                 WHERE x.LAND_ID = l.ID AND x.PERMITTED_USE_TYPE_ID = :PPERMITTED_USE_TYPE_ID
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3))
          AND (:PLAND_CATEGORY_ID = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_CHARACTERISTIC x
                 WHERE x.LAND_ID = l.ID AND x.LAND_CATEGORY_ID = :PLAND_CATEGORY_ID
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3))
          AND (:PLAND_GROUP_ID = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_CHARACTERISTIC x
                 WHERE x.LAND_ID = l.ID AND x.LAND_GROUP_ID = :PLAND_GROUP_ID
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3))
          AND (:PIS_INVESTMENT = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_CHARACTERISTIC x
                 WHERE x.LAND_ID = l.ID AND x.IS_INVESTMENT = 1
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3))
          AND (:PTRANSLATE_CATEGORY = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_CHARACTERISTIC x
                 WHERE x.LAND_ID = l.ID
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3
                   AND EXISTS (SELECT 1 FROM T_LAND_CHARACTERISTIC y
                                WHERE y.LAND_ID = l.ID AND y.IDENTIFY <> 3
                                  AND y.LAND_CATEGORY_ID <> x.LAND_CATEGORY_ID)))
          AND (:PLAND_TYPE_ID = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_LAND_TYPE x
                 WHERE x.LAND_ID = l.ID AND x.LAND_TYPE_ID = :PLAND_TYPE_ID
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3))
          AND (:POBJECT_ID = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_OBJECT x
                 WHERE x.LAND_ID = l.ID AND x.OBJECT_ID = :POBJECT_ID
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3))
          -- filters on the holder's right
          AND (:PNOT_REGISTRATION_TYPE = 0 OR NOT EXISTS (
                SELECT 1 FROM T_RIGHT_REGISTRATION_TYPE x
                 WHERE x.RIGHT_ID = r.ID AND x.REGISTRATION_TYPE_ID IS NOT NULL
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3))
          AND (:PREGISTRATION_TYPE_ID = 0 OR EXISTS (
                SELECT 1 FROM T_RIGHT_REGISTRATION_TYPE x
                 WHERE x.RIGHT_ID = r.ID AND x.REGISTRATION_TYPE_ID = :PREGISTRATION_TYPE_ID
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3))
        ORDER BY 1, 3
        INTO :SETTLE_NAME, :KOLKHOZ_NAME, :RIGHT_NAME, :OWNER_NAME, :RIGHT_OWNER_ID, :KOLKHOZ_ID,
             :vOwnerArea, :vOwnerUnit, :vShareNum, :vShareDen,
             :vLandId, :vLandArea, :vLandUnit, :vRightId, :vCadNum, :vGuid
  DO
  BEGIN
    -- The holder's hectares: its own area plus its share of the plot, each term 0 when empty.
    vPlotHa = NULL;
    SELECT CAST(:vLandArea * KOEF AS NUMERIC(18,5)) FROM PR_UNIT_KOEF(:vLandUnit, 21) INTO :vPlotHa;
    vHolderHa = NULL;
    SELECT CAST(:vOwnerArea * KOEF AS NUMERIC(18,5)) FROM PR_UNIT_KOEF(:vOwnerUnit, 21) INTO :vHolderHa;
    vHolderHa = COALESCE(vHolderHa, 0)
              + COALESCE(vShareNum * vPlotHa / IIF(vShareDen = 0, 1, vShareDen), 0);

    AREA_CATEGORY = IIF(EXISTS (
        SELECT 1 FROM T_LAND_CHARACTERISTIC x
         WHERE x.LAND_ID = :vLandId AND x.LAND_CATEGORY_ID = 1 AND x.IDENTIFY <> 3
           AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)),
        vHolderHa, 0);
    AREA_GROUP = IIF(EXISTS (
        SELECT 1 FROM T_LAND_CHARACTERISTIC x
         WHERE x.LAND_ID = :vLandId AND x.LAND_GROUP_ID = 1 AND x.IDENTIFY <> 3
           AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)),
        vHolderHa, 0);
    AREA_REGISTRATION1 = IIF(EXISTS (
        SELECT 1 FROM T_RIGHT_REGISTRATION_TYPE x
         WHERE x.RIGHT_ID = :vRightId AND x.REGISTRATION_TYPE_ID = 1 AND x.IDENTIFY <> 3
           AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)),
        vHolderHa, 0);
    AREA_REGISTRATION2 = IIF(EXISTS (
        SELECT 1 FROM T_RIGHT_REGISTRATION_TYPE x
         WHERE x.RIGHT_ID = :vRightId AND x.REGISTRATION_TYPE_ID = 2 AND x.IDENTIFY <> 3
           AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)),
        vHolderHa, 0);
    -- The plot's own arable land, the same for every holder of the plot.
    AREA_TYPE = 0;
    SELECT COALESCE(SUM(COALESCE(CAST(x.AREA * u.KOEF AS NUMERIC(18,5)), 0)
                        + COALESCE(x.SHARE_NUMERATOR * :vPlotHa / IIF(x.SHARE_DENOMINATOR = 0, 1, x.SHARE_DENOMINATOR), 0)), 0)
      FROM T_LAND_LAND_TYPE x
      LEFT JOIN PR_UNIT_KOEF(x.UNIT_TYPE_ID, 21) u ON 1 = 1
     WHERE x.LAND_ID = :vLandId AND x.LAND_TYPE_ID = 1 AND x.IDENTIFY <> 3
       AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
      INTO :AREA_TYPE;

    LAND_ID = vLandId;
    CAD_NUM = COALESCE(TRIM(vCadNum), '');
    FGUID = TRIM(vGuid);

    -- The plot's leases that rest on a title document: lessees, document dates and terms.
    LEASE_OWNER = '';
    LEASE_DATE = '';
    LEASE_TERM = '';
    FOR SELECT DISTINCT
               IIF(ro2.OWNER_TYPE = 'Физическое лицо',
                   COALESCE(pe2.FAMILY, '') || ' ' || COALESCE(pe2.NAME, '') || ' ' || COALESCE(pe2.LAST_NAME, ''),
                   COALESCE(en2.FULL_NAME, '')),
               d.DOC_DATE, r2.RIGHT_BEGIN_DATE, r2.RIGHT_END_DATE, r2.PERIOD, ut.FULL_NAME
          FROM T_LAND_RIGHT lr2
          JOIN T_RIGHT r2 ON r2.ID = lr2.RIGHT_ID
          JOIN T_RIGHT_OWNER ro2 ON ro2.LAND_RIGHT_ID = lr2.ID
          LEFT JOIN T_PERSON pe2 ON ro2.OWNER_TYPE = 'Физическое лицо' AND pe2.ID = ro2.PERSON_ID
          LEFT JOIN T_ENTERPRISE en2 ON ro2.OWNER_TYPE = 'Юридическое лицо' AND en2.ID = ro2.ENTERPRISE_ID
          JOIN T_ENTERPRISE_DOC_RIGHT dr ON dr.RIGHT_ID = r2.ID
          JOIN T_ENTERPRISE_DOC d ON d.ID = dr.ENTERPRISE_DOC_ID
          LEFT JOIN T_UNIT_TYPE ut ON ut.ID = r2.UNIT_TYPE_ID
         WHERE lr2.LAND_ID = :vLandId AND r2.RIGHT_TYPE_ID = 7
           AND ((pe2.ID IS NOT NULL AND pe2.IDENTIFY <> 3
                 AND (pe2.BEGIN_DATE IS NULL OR pe2.BEGIN_DATE <= :PDATE) AND (pe2.END_DATE IS NULL OR pe2.END_DATE >= :PDATE))
                OR (en2.ID IS NOT NULL AND en2.IDENTIFY <> 3
                 AND (en2.BEGIN_DATE IS NULL OR en2.BEGIN_DATE <= :PDATE) AND (en2.END_DATE IS NULL OR en2.END_DATE >= :PDATE)))
           AND (lr2.BEGIN_DATE IS NULL OR lr2.BEGIN_DATE <= :PDATE) AND (lr2.END_DATE IS NULL OR lr2.END_DATE >= :PDATE)
           AND (r2.BEGIN_DATE IS NULL OR r2.BEGIN_DATE <= :PDATE) AND (r2.END_DATE IS NULL OR r2.END_DATE >= :PDATE)
           AND (ro2.BEGIN_DATE IS NULL OR ro2.BEGIN_DATE <= :PDATE) AND (ro2.END_DATE IS NULL OR ro2.END_DATE >= :PDATE)
           AND (dr.BEGIN_DATE IS NULL OR dr.BEGIN_DATE <= :PDATE) AND (dr.END_DATE IS NULL OR dr.END_DATE >= :PDATE)
           AND (d.BEGIN_DATE IS NULL OR d.BEGIN_DATE <= :PDATE) AND (d.END_DATE IS NULL OR d.END_DATE >= :PDATE)
           AND lr2.IDENTIFY <> 3 AND r2.IDENTIFY <> 3 AND ro2.IDENTIFY <> 3 AND dr.IDENTIFY <> 3 AND d.IDENTIFY <> 3
         ORDER BY 2, 1
          INTO :vName, :vDocDate, :vTermBegin, :vTermEnd, :vPeriod, :vUnitName
    DO
    BEGIN
      LEASE_OWNER = APPENDED(LEASE_OWNER, LEFT(vName, 1000), 10000);
      IF (vDocDate IS NOT NULL) THEN
        LEASE_DATE = APPENDED(LEASE_DATE, CAST(vDocDate AS VARCHAR(10)), 10000);
      IF (vTermBegin IS NOT NULL OR vTermEnd IS NOT NULL OR vPeriod IS NOT NULL) THEN
        LEASE_TERM = APPENDED(LEASE_TERM,
          IIF(COALESCE(vPeriod, 0) = 0,
              IIF(vTermEnd IS NULL, 'бессрочный', COALESCE(vTermEnd - vTermBegin, 0) || ' дней'),
              -- a period without a unit is written alone, and the later terms still follow
              TRIM(vPeriod || ' ' || COALESCE(vUnitName, ''))),
          10000);
    END

    -- The title documents of the holder's own right.
    DOC_RIGHT = '';
    FOR SELECT d.NUM, d.DOC_DATE
          FROM T_RIGHT_OWNER ro2
          JOIN T_LAND_RIGHT lr2 ON lr2.ID = ro2.LAND_RIGHT_ID
          JOIN T_RIGHT r2 ON r2.ID = lr2.RIGHT_ID
          JOIN T_ENTERPRISE_DOC_RIGHT dr ON dr.RIGHT_ID = r2.ID
          JOIN T_ENTERPRISE_DOC d ON d.ID = dr.ENTERPRISE_DOC_ID
         WHERE ro2.ID = :RIGHT_OWNER_ID AND r2.RIGHT_TYPE_ID <> 7
           AND (d.NUM IS NOT NULL OR d.DOC_DATE IS NOT NULL)
           AND (ro2.BEGIN_DATE IS NULL OR ro2.BEGIN_DATE <= :PDATE) AND (ro2.END_DATE IS NULL OR ro2.END_DATE >= :PDATE)
           AND (lr2.BEGIN_DATE IS NULL OR lr2.BEGIN_DATE <= :PDATE) AND (lr2.END_DATE IS NULL OR lr2.END_DATE >= :PDATE)
           AND (r2.BEGIN_DATE IS NULL OR r2.BEGIN_DATE <= :PDATE) AND (r2.END_DATE IS NULL OR r2.END_DATE >= :PDATE)
           AND (dr.BEGIN_DATE IS NULL OR dr.BEGIN_DATE <= :PDATE) AND (dr.END_DATE IS NULL OR dr.END_DATE >= :PDATE)
           AND (d.BEGIN_DATE IS NULL OR d.BEGIN_DATE <= :PDATE) AND (d.END_DATE IS NULL OR d.END_DATE >= :PDATE)
           AND ro2.IDENTIFY <> 3 AND lr2.IDENTIFY <> 3 AND r2.IDENTIFY <> 3 AND dr.IDENTIFY <> 3 AND d.IDENTIFY <> 3
         ORDER BY d.DOC_DATE, d.NUM
          INTO :vNum, :vDocDate
    DO
      DOC_RIGHT = APPENDED(DOC_RIGHT,
                           ' №' || COALESCE(vNum, '') || ', ' || COALESCE(CAST(vDocDate AS VARCHAR(10)), ''),
                           20000);

    SUSPEND;
  END
END
