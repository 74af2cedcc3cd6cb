SELECT T.*  FROM (
select * from (select codigo_familia "Código", descricao "Descrição", ativo from talva_pcp.familia union select 0, '<Todas>', 0 from dual) order by 1
) T 
/* Clausula WHERE */
WHERE Upper("Descrição") LIKE '%AÇ%' 
/* Clausula ORDER BY */
 AND ATIVO = 0 