-- The plant's stored routines on the private MariaDB server (sql_mode=ORACLE), as the embedded
-- plant file implements them (src/plantdb/session.cpp): the current company, the company grants,
-- the destinations of a carcass, the national-language set-up, and the role password gate.
--
-- The plant rows live in r13_plant, which no plant user can read; the plant schemas (TALVA_PCP,
-- TALVA_PEC, ...) are definer-rights views over it that ask TALVA.PKG_R13_ROLE.ROLE_ENABLED first.
-- Run by scripts/plant-server through the mariadb client as the server's administrator.

-- The role password gate. MariaDB roles have no password, and a role enabled inside a
-- definer-rights routine is gone when the routine returns; so the role's password enables
-- package state of the session instead, which only this package can set and every plant view
-- reads. The password is kept as a salted SHA-256 in r13_plant.r13_role, out of the users' reach.
DELIMITER $$
CREATE OR REPLACE PACKAGE talva.pkg_r13_role AS
  PROCEDURE set_role(p_role VARCHAR2, p_password VARCHAR2);
  -- 1 when the session has enabled TALVA_USER; otherwise it raises the refusal naming p_table.
  -- Declared deterministic though it reads session state: the state cannot change while one
  -- statement runs, and a deterministic call with constant arguments is evaluated once per
  -- statement instead of once per row.
  FUNCTION role_enabled(p_table VARCHAR2) RETURN NUMBER DETERMINISTIC;
END;
$$
CREATE OR REPLACE PACKAGE BODY talva.pkg_r13_role AS
  v_enabled NUMBER := 0;

  PROCEDURE set_role(p_role VARCHAR2, p_password VARCHAR2) AS
    v_role VARCHAR2(128) := UPPER(TRIM(p_role));
    v_salt VARCHAR2(64);
    v_hash VARCHAR2(128);
    v_msg VARCHAR2(400);
  BEGIN
    BEGIN
      SELECT salt, hash INTO v_salt, v_hash FROM r13_plant.r13_role WHERE role_name = v_role;
    EXCEPTION
      WHEN NO_DATA_FOUND THEN
        v_msg := 'Role ''' || v_role || ''' does not exist';
        SIGNAL SQLSTATE '42000' SET MESSAGE_TEXT = v_msg;
    END;
    IF p_password IS NULL OR SHA2(v_salt || p_password, 256) <> v_hash THEN
      v_msg := 'Missing or invalid password for role ''' || v_role || '''';
      SIGNAL SQLSTATE '28000' SET MESSAGE_TEXT = v_msg;
    END IF;
    IF v_role = 'TALVA_USER' THEN
      v_enabled := 1;
    END IF;
    -- The IN-list rows of sessions gone (a logon comes once per session).
    DELETE FROM r13_plant.clausula_in WHERE sessao NOT IN (SELECT id FROM information_schema.processlist);
  END;

  FUNCTION role_enabled(p_table VARCHAR2) RETURN NUMBER DETERMINISTIC AS
    v_msg VARCHAR2(400);
  BEGIN
    IF v_enabled = 1 THEN
      RETURN 1;
    END IF;
    v_msg := 'Access to ' || p_table || ' refused: the role TALVA_USER is not enabled on this session';
    SIGNAL SQLSTATE '42000' SET MESSAGE_TEXT = v_msg;
    RETURN 0;
  END;
END;
$$

-- What the module sends for "SET ROLE <role> IDENTIFIED BY <password>".
CREATE OR REPLACE PROCEDURE talva.r13_set_role(p_role VARCHAR2, p_password VARCHAR2) AS
BEGIN
  talva.pkg_r13_role.set_role(p_role, p_password);
END;
$$

-- The session's current company: NULL until SET_EMPRESA.
CREATE OR REPLACE PACKAGE talva.pkg_talva AS
  PROCEDURE set_empresa(p_empresa NUMBER);
  FUNCTION get_empresa RETURN NUMBER;
END;
$$
CREATE OR REPLACE PACKAGE BODY talva.pkg_talva AS
  v_empresa NUMBER;

  PROCEDURE set_empresa(p_empresa NUMBER) AS
  BEGIN
    v_empresa := p_empresa;
  END;

  FUNCTION get_empresa RETURN NUMBER AS
  BEGIN
    RETURN v_empresa;
  END;
END;
$$

-- 1 when the session's user may see the company. USER() is the session's own account even in
-- this definer-rights function ('DEMO@localhost'); the grants name users as the plant does.
CREATE OR REPLACE FUNCTION talva.permissao_empresa(p_empresa NUMBER) RETURN NUMBER AS
  v_found NUMBER;
BEGIN
  IF p_empresa IS NULL THEN
    RETURN 0;
  END IF;
  SELECT COUNT(*) INTO v_found FROM r13_plant.r13_usuario_empresa
   WHERE usuario = UPPER(SUBSTRING_INDEX(USER(), '@', 1)) AND codigo_empresa = p_empresa;
  RETURN CASE WHEN v_found > 0 THEN 1 ELSE 0 END;
END;
$$

-- The plant's conventions on the session: dates as the module formats them itself, month and
-- day names in Portuguese where a format asks for them.
CREATE OR REPLACE PROCEDURE talva.set_nls_parameters AS
BEGIN
  SET lc_time_names = 'pt_BR';
END;
$$

-- The destinations a carcass (record id) conforms to, by side: 'A' or 'B' lists the side's own
-- rows and the whole-carcass rows; 'AB' (sides not handled apart) what holds for the whole
-- carcass: whole-carcass rows and destinations recorded for both sides. Rows tied to an entry
-- lot count only for that lot. Abbreviations in (binary) alphabetical order joined by ', ';
-- NULL when there are none, or when the record or the side is NULL.
CREATE OR REPLACE PACKAGE talva_pec.pkg_destino_abate AS
  FUNCTION concatena_destino(p_registro NUMBER, p_banda VARCHAR2, p_lote NUMBER) RETURN VARCHAR2;
END;
$$
CREATE OR REPLACE PACKAGE BODY talva_pec.pkg_destino_abate AS
  FUNCTION concatena_destino(p_registro NUMBER, p_banda VARCHAR2, p_lote NUMBER) RETURN VARCHAR2 AS
    v_side NUMBER;
    v_out VARCHAR2(4000);
    v_msg VARCHAR2(400);
  BEGIN
    IF p_registro IS NULL OR p_banda IS NULL THEN
      RETURN NULL;
    END IF;
    v_side := CASE UPPER(TRIM(p_banda)) WHEN 'A' THEN 1 WHEN 'B' THEN 2 WHEN 'AB' THEN 3 END;
    IF v_side IS NULL THEN
      v_msg := 'TALVA_PEC.PKG_DESTINO_ABATE.CONCATENA_DESTINO: side must be ''A'', ''B'' or ''AB'', not '''
               || UPPER(TRIM(p_banda)) || '''';
      SIGNAL SQLSTATE '22023' SET MESSAGE_TEXT = v_msg;
    END IF;
    SELECT GROUP_CONCAT(s.sigla ORDER BY s.sigla SEPARATOR ', ') INTO v_out
      FROM (SELECT d.sigla COLLATE utf8mb4_bin AS sigla,
                   BIT_OR(CASE UPPER(TRIM(c.banda)) WHEN 'A' THEN 1 WHEN 'B' THEN 2 ELSE 4 END) AS sides
              FROM r13_plant.conformidade_destino c
              JOIN r13_plant.destino_abate d ON d.id_destino_abate = c.id_destino_abate
             WHERE c.id_registro_abate = p_registro
               AND (c.id_lote_entrada IS NULL OR c.id_lote_entrada = TRUNCATE(p_lote, 0))
             GROUP BY d.sigla COLLATE utf8mb4_bin) s
     WHERE (s.sides & 4) <> 0 OR (s.sides & v_side) = v_side;
    RETURN v_out;
  END;
END;
$$
DELIMITER ;
