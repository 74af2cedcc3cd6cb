select /*PRG#8429*/ *
 from(
select l.id_linha_producao,
       l.codigo_empresa,
       l.descricao descricao,
       decode(l.codigo_empresa, TALVA.PKG_TALVA.Get_Empresa, 1, 2) campo_ordem
from talva_pcp.linha_producao l,
     talva_fis.empresa e
where l.codigo_empresa = e.codigo_empresa
  AND l.Ativa = 1
  AND TALVA.PERMISSAO_EMPRESA( e.codigo_empresa) = 1
  AND l.tipo_processo in ('M','D')
)order by campo_ordem, descricao
