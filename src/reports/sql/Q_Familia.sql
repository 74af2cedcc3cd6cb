select * from (
select codigo_familia "Código",
       descricao "Descrição",
       ativo
  from talva_pcp.familia
 where referencia_rastreabilidade in (1,2,3)
union
select 0, '<Todas>', 0 from dual
)
order by 1
